/*
 * Holds the process-wide table that maps a node display name to its field reader and member names.
 * NodeFieldReaderRegistration objects fill it during static initialisation, and the loader queries
 * it by name afterwards. The transparent hash and equal_to<> let a string_view look up an entry
 * without building a std::string.
 */
#include "document/NodeFieldReaders.h"

#include <utility>

NodeFieldReaders& NodeFieldReaders::Instance() {
    // Created on first use, whatever the order of the registering initialisers.
    static NodeFieldReaders* instance = new NodeFieldReaders();
    return *instance;
}

void NodeFieldReaders::Register(const std::string& className, NodeFieldReader reader,
                                std::vector<std::string> members) {
    // Assigning over an existing key is what makes a later registration replace the earlier one.
    readers[className] = Entry{reader, std::move(members)};
}

NodeFieldReader NodeFieldReaders::Find(std::string_view className) const {
    auto it = readers.find(className);
    return it == readers.end() ? nullptr : it->second.reader;
}

const std::vector<std::string>& NodeFieldReaders::Members(std::string_view className) const {
    // A function-local static, so the reference returned for an unknown name stays valid for every
    // caller.
    static const std::vector<std::string> none;
    auto it = readers.find(className);
    return it == readers.end() ? none : it->second.members;
}
