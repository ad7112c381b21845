// How the document loader reads the keys of a "Float Spline" node object.

#include "document/JSONDeserializer.h"
#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/SplineKeyReader.h"

void JSONDeserializer::DeserializeFloatSplineNode(const JsonFields& object,
                                                  const std::shared_ptr<Node>& node) {
    if (auto* spline = dynamic_cast<FloatSplineNode*>(node.get())) {
        ReadFloatSplineKeys(object.Object(), *spline);
    }
}

LUMO_REGISTER_NODE_FIELD_READER(FloatSplineNode, "Float Spline", JSONDeserializer::DeserializeFloatSplineNode)
