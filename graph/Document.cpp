/*
 * Registers Document with the node registry under the name "Document".
 */
#include "graph/Document.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(Document, "Document", Document)
