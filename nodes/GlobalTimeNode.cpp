/*
 * Adds each instance to TimeCallbacks on construction and removes it on destruction. The callback
 * casts its target back and stores the beat time through SetValue.
 */
#include "nodes/GlobalTimeNode.h"

#include "graph/NodeRegistry.h"
#include "system/TimeCallbacks.h"

LUMO_REGISTER_NODE_CLASS(GlobalTimeNode, "Global Time", GlobalTimeNode)

GlobalTimeNode::GlobalTimeNode() {
    TimeCallbacks::Insert(TimeCallback{this, &GlobalTimeNode::SetGlobalTime});
}

GlobalTimeNode::~GlobalTimeNode() {
    TimeCallbacks::Erase(TimeCallback{this, &GlobalTimeNode::SetGlobalTime});
}

void GlobalTimeNode::SetGlobalTime(void* target, float beatTime) {
    static_cast<GlobalTimeNode*>(target)->SetValue(beatTime);
}
