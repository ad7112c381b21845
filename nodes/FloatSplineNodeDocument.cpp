// How the document loader reads the keys of a "Float Spline" node object.

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/SplineKeyReader.h"

namespace {
void DeserializeFloatSplineNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    if (auto* spline = dynamic_cast<FloatSplineNode*>(node.get())) {
        ReadFloatSplineKeys(object.Object(), *spline, &object);
    }
}
} // namespace

LUMO_REGISTER_NODE_FIELD_READER(FloatSplineNode, "Float Spline", DeserializeFloatSplineNode)
