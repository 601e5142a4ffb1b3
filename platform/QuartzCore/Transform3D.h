// CATransform3D: a layer's 4 × 4 transform, of which the layers here use the affine part.
#pragma once

// Row vectors times the matrix, as the platform writes it: a point (x, y, 0, 1)
// maps to (x·m11 + y·m21 + m41, x·m12 + y·m22 + m42). Layers draw only the
// affine part (m11, m12, m21, m22, m41, m42); the rest is carried so that a
// value read back is the value given. Values: any thread.
//
//     auto grow = CATransform3DMakeAffineTransform(CGAffineTransformMakeScale(2, 2));
//     bool flat = CATransform3DIsAffine(grow);   // true

#include "platform/CoreGraphics/AffineTransform.h"

struct CATransform3D {
    CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    friend bool operator==(const CATransform3D&, const CATransform3D&) = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

inline CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& t)
{
    CATransform3D result;
    result.m11 = t.a;
    result.m12 = t.b;
    result.m21 = t.c;
    result.m22 = t.d;
    result.m41 = t.tx;
    result.m42 = t.ty;
    return result;
}

inline bool CATransform3DIsAffine(const CATransform3D& t)
{
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1
        && t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}

inline CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t)
{
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

inline bool CATransform3DIsIdentity(const CATransform3D& t)
{
    return t == CATransform3DIdentity;
}

// `t` first, then `u`.
inline CATransform3D CATransform3DConcat(const CATransform3D& t, const CATransform3D& u)
{
    const CGFloat a[4][4] = {{t.m11, t.m12, t.m13, t.m14}, {t.m21, t.m22, t.m23, t.m24}, {t.m31, t.m32, t.m33, t.m34},
        {t.m41, t.m42, t.m43, t.m44}};
    const CGFloat b[4][4] = {{u.m11, u.m12, u.m13, u.m14}, {u.m21, u.m22, u.m23, u.m24}, {u.m31, u.m32, u.m33, u.m34},
        {u.m41, u.m42, u.m43, u.m44}};
    CGFloat r[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return {r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3], r[2][0], r[2][1], r[2][2], r[2][3],
        r[3][0], r[3][1], r[3][2], r[3][3]};
}
