/*
 * Builds a rotation quaternion from three Euler angles by halving each angle and combining their
 * sines and cosines. All angles 0 give (1, 0, 0, 0).
 */
#include "math/Quaternion.h"

#include <cmath>

Quaternion Quaternion::FromEuler(float ax, float ay, float az) {
    float sx = std::sin(ax * 0.5f);
    float cx = std::cos(ax * 0.5f);
    float sy = std::sin(ay * 0.5f);
    float cy = std::cos(ay * 0.5f);
    float sz = std::sin(az * 0.5f);
    float cz = std::cos(az * 0.5f);
    return Quaternion(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                      cx * cy * sz - sx * sy * cz);
}
