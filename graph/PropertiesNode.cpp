/*
 * Registers PropertiesNode in the node registry under the display name "Properties".
 */
#include "graph/PropertiesNode.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(PropertiesNode, "Properties", PropertiesNode)
