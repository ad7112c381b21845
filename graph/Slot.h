#pragma once

#include <memory>
#include <string>
#include <vector>

class Node;

// A named input of a node. A single slot holds at most one node, a multi slot
// a list in connection order with no node twice. Connection changes post
// ConnectionChanged to the owner.
class Slot {
public:
    // Registers itself with the owner under the three flags.
    Slot(Node* owner, std::string name, bool multi, bool input = true, bool named = true,
         bool traversed = true);
    // Drops every connection without messages, and every waiting message that
    // names this slot.
    virtual ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // False when the slot does not accept the node (nothing changes) or a multi
    // slot already holds it. A null node on a single slot disconnects it.
    virtual bool Connect(const std::shared_ptr<Node>& node);
    // Single slot: DisconnectAll(true). Multi slot: removes that node.
    virtual void Disconnect(const std::shared_ptr<Node>& node);
    virtual void DisconnectAll(bool notify);
    virtual bool AcceptsNode(const std::shared_ptr<Node>& node);
    virtual bool IsOnDefault() const { return false; }

    // The single connection passed through Resolve (ghosts stand for their copy).
    std::shared_ptr<Node> GetNode() const;
    const std::shared_ptr<Node>& GetConnectedNode() const { return connection; }
    const std::vector<std::shared_ptr<Node>>& GetConnections() const { return connections; }

    void SetGhostExposed(bool exposed);
    bool IsGhostExposed() const { return ghostExposed; }

    const std::string& GetName() const { return name; }
    bool IsMulti() const { return multi; }
    Node* GetOwner() const { return owner; }

protected:
    void NotifyOwner(const std::shared_ptr<Node>& source);
    // Drops a handle from a slot's destructor. Releasing the last handle to a
    // node destroys its slots, which release their connections in turn: done
    // directly, a long chain of nodes nests one destructor per node. A handle
    // dropped while another release is running is parked instead and released
    // by the outermost call, so the stack stays flat however deep the chain.
    static void ReleaseDeferred(std::shared_ptr<Node> node);

    std::string name;
    bool multi;
    Node* owner;
    std::shared_ptr<Node> connection;
    std::vector<std::shared_ptr<Node>> connections;
    bool ghostExposed = false;
};
