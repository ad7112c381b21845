#pragma once

#include "document/GeneratedMemoryBudget.h"
#include "document/PayloadBudget.h"

#include <cstdint>
#include <memory>
#include <string>

class Document;

// Loads a document text into a live node graph and returns its root, the last
// "Document" node of "nodes". Null when the text is not a document or has no
// "Document" node; every fault is logged (see JSONDeserializer). Nodes that
// the root does not reach through slot connections are gone on return.
// Embedded payloads may take payloadLimit bytes in all; generated meshes and
// fluid textures of the document's nodes generatedLimit bytes.
std::shared_ptr<Document> LoadDocument(const std::string& text,
                                       uint64_t payloadLimit = PayloadBudget::DefaultLimit,
                                       uint64_t generatedLimit = GeneratedMemoryBudget::DefaultLimit);
