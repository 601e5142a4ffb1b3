// platform::graphics::CGAffineTransform: a 2-D affine transform (scale, rotation, shear, translation) of points.
#pragma once

// A point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty). Concatenating t
// onto u gives the transform that applies t first, then u. Angles are in
// radians; in the y-down coordinates contexts use, a positive angle turns
// clockwise on screen. Values: any thread.
//
//     auto turn = CGAffineTransformRotateAbout(M_PI / 2, CGPointMake(10, 10));
//     CGPoint p = CGPointApplyAffineTransform(CGPointMake(20, 10), turn);   // (10, 20)

#include <cmath>

#include "platform/Foundation/Geometry.h"

struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

inline constexpr CGAffineTransform CGAffineTransformIdentity{};

inline CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty)
{
    return {1, 0, 0, 1, tx, ty};
}

inline CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy)
{
    return {sx, 0, 0, sy, 0, 0};
}

inline CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    const CGFloat cosine = std::cos(angle), sine = std::sin(angle);
    return {cosine, sine, -sine, cosine, 0, 0};
}

// `t` first, then `u`.
inline CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t, const CGAffineTransform& u)
{
    return {t.a * u.a + t.b * u.c, t.a * u.b + t.b * u.d, t.c * u.a + t.d * u.c, t.c * u.b + t.d * u.d,
        t.tx * u.a + t.ty * u.c + u.tx, t.tx * u.b + t.ty * u.d + u.ty};
}

// A turn by `angle` that leaves `centre` where it is.
inline CGAffineTransform CGAffineTransformRotateAbout(CGFloat angle, CGPoint centre)
{
    return CGAffineTransformConcat(CGAffineTransformConcat(CGAffineTransformMakeTranslation(-centre.x, -centre.y),
                                       CGAffineTransformMakeRotation(angle)),
        CGAffineTransformMakeTranslation(centre.x, centre.y));
}

inline CGPoint CGPointApplyAffineTransform(CGPoint point, const CGAffineTransform& t)
{
    return {t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty};
}

// An invertible transform's determinant is not 0.
inline CGFloat CGAffineTransformDeterminant(const CGAffineTransform& t)
{
    return t.a * t.d - t.b * t.c;
}
