#pragma once

#include "graph/Node.h"
#include "math/Matrix.h"
#include "math/Vector.h"

#include <memory>
#include <string>

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// A node that produces a value of type T. The pointer GetValue returns stays
// valid while the node lives; the value behind it changes with the node.
template <typename T> class ValueNode : public Node {
public:
    virtual const T* GetValue() = 0;
};

namespace ValueCompare {
// IEEE comparisons: a NaN never equals anything, so storing NaN always counts
// as a change.
inline bool Differs(float a, float b) {
    return !(a == b);
}
inline bool Differs(const Vec2& a, const Vec2& b) {
    return Differs(a.x, b.x) || Differs(a.y, b.y);
}
inline bool Differs(const Vec3& a, const Vec3& b) {
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}
inline bool Differs(const Vec4& a, const Vec4& b) {
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z) || Differs(a.w, b.w);
}
inline bool Differs(const std::string& a, const std::string& b) {
    return a != b;
}
// A texture is replaced every time it is set.
inline bool Differs(const TexturePtr&, const TexturePtr&) {
    return true;
}
} // namespace ValueCompare

// A constant: holds its value and tells its dependants when it changes.
template <typename T> class StaticValueNode : public ValueNode<T> {
public:
    StaticValueNode() : value() {}
    explicit StaticValueNode(const T& initial) : value(initial) {}

    const T* GetValue() override { return &value; }

    // A Matrix constant has no setter: it always holds the identity.
    void SetValue(const T& newValue) requires(!std::is_same_v<T, Matrix>) {
        if (!ValueCompare::Differs(newValue, value)) {
            return;
        }
        value = newValue;
        this->NotifyDependants(MessageType::ValueChanged);
    }

protected:
    T value;
};

using FloatNode = StaticValueNode<float>;
