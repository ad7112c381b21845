// How the document loader reads the keys of a "Float Spline" node object.

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/SplineKeyReader.h"

#include <string>
#include <vector>

namespace {
void DeserializeFloatSplineNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    if (auto* spline = dynamic_cast<FloatSplineNode*>(node.get())) {
        ReadFloatSplineKeys(object.Object(), *spline, &object);
    }
}

// One member per component, named as the component table names it, in
// number order (the order the reader reads them in).
std::vector<std::string> SplineMembers() {
    std::vector<std::string> members;
    for (int number = 0; number < SplineComponentNumber::Count; ++number) {
        members.emplace_back(EnumMapper<char>::GetStringFromEnum(splineComponentTable, number));
    }
    return members;
}
} // namespace

LUMO_REGISTER_NODE_FIELD_READER(FloatSplineNode, "Float Spline", DeserializeFloatSplineNode, SplineMembers())
