/*
 * Registers the pass-through node; Operate copies X into result.
 */
#include "nodes/FloatToFloatNode.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(FloatToFloatNode, "Float To Float", FloatToFloatNode)

void FloatToFloatNode::Operate() {
    result = x.GetValue();
}
