#pragma once

#include "graph/ValueNode.h"

// The time inside the scene being drawn, in beats from the start of the clip
// that shows it. A distinct type so that a scene can find the instances
// upstream of itself; the scene writes them with SetValue just before it
// renders. One that no scene reaches keeps its last value (0 if never set).
class SceneTimeNode : public StaticValueNode<float> {};
