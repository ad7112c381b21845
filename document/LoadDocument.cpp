#include "document/LoadDocument.h"

#include "document/JSONDeserializer.h"
#include "graph/Document.h"

std::shared_ptr<Document> LoadDocument(const std::string& text, uint64_t payloadLimit,
                                       uint64_t generatedLimit) {
    std::shared_ptr<Document> root;
    {
        // The loader's id map must go before returning: it is what lets the
        // nodes the root does not reach go.
        JSONDeserializer loader(text, payloadLimit, generatedLimit);
        root = loader.GetDocument();
    }
    return root;
}
