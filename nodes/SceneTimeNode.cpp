/*
 * Registers SceneTimeNode with the node registry under the name "Scene Time".
 */
#include "nodes/SceneTimeNode.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(SceneTimeNode, "Scene Time", SceneTimeNode)
