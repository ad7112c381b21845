#include "document/NodeFieldReaders.h"

NodeFieldReaders& NodeFieldReaders::Instance() {
    // Created on first use, whatever the order of the registering initialisers.
    static NodeFieldReaders* instance = new NodeFieldReaders();
    return *instance;
}

void NodeFieldReaders::Register(const std::string& className, NodeFieldReader reader) {
    readers[className] = reader;
}

NodeFieldReader NodeFieldReaders::Find(std::string_view className) const {
    auto it = readers.find(className);
    return it == readers.end() ? nullptr : it->second;
}
