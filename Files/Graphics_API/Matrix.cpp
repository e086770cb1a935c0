/*
 * Builds, combines and inverts 4x4 matrices and transforms points, writing results to the caller's
 * storage. The builders clear the matrix or start from the identity and then fill in the elements
 * that differ. Intermediate values are rounded to float at fixed places, and moving a cast can
 * change the last bits of a result. Matrix_LookAt and Matrix_RotationAxis depend on
 * Float3_Normalise, which does not test for zero length.
 */
#include "Files/Graphics_API/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

void Zero(Matrix44& out) { std::memset(out.m, 0, sizeof out.m); }

// Determinant of the 3x3 minor of m without row r and column c: six triple products in
// double precision, rounded once.
float Minor(const Matrix44& m, int r, int c) {
  int rows[3];
  int cols[3];
  // k advances only when an index is kept, so leaving out row 1 gives rows {0, 2, 3} in ascending
  // order. The sign rule in Matrix_Inverse relies on that order.
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != r) rows[k++] = i;
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != c) cols[k++] = i;
  auto e = [&](int i, int j) { return static_cast<double>(m.At(rows[i], cols[j])); };
  const double det = e(0, 0) * e(1, 1) * e(2, 2) + e(0, 1) * e(1, 2) * e(2, 0) + e(0, 2) * e(1, 0) * e(2, 1) -
                     e(0, 2) * e(1, 1) * e(2, 0) - e(0, 1) * e(1, 0) * e(2, 2) - e(0, 0) * e(1, 2) * e(2, 1);
  return static_cast<float>(det);
}

// The order of the arguments matters: (0, 1, 0) with (0, 0, 1) gives (1, 0, 0), and swapping them
// negates the result.
Float3 Cross(const Float3& a, const Float3& b) {
  return {static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
          static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
          static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x)};
}

float Dot(const Float3& a, const Float3& b) {
  return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                            static_cast<double>(a.z) * b.z);
}

// A turn in the plane of axes i and j (i < j): (i, i) = (j, j) = cos, (i, j) = sign x sin,
// (j, i) = -sign x sin, the third axis and w unchanged.
void PlaneRotation(Matrix44& out, float degrees, int i, int j, float sign) {
  const double theta = degrees * kMatrixDegreesToRadians;
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  // The identity supplies the third axis and w; the four elements of the turning plane are then
  // overwritten.
  Matrix_Identity(out);
  out.At(i, i) = c;
  out.At(i, j) = sign * s;
  out.At(j, i) = -sign * s;
  out.At(j, j) = c;
}

}  // namespace

void Matrix_Identity(Matrix44& out) {
  Zero(out);
  out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

void Matrix_Translation(Matrix44& out, float x, float y, float z) {
  Matrix_Identity(out);
  out.m[12] = x;
  out.m[13] = y;
  out.m[14] = z;
}

void Matrix_Scaling(Matrix44& out, float x, float y, float z) {
  Zero(out);
  out.m[0] = x;
  out.m[5] = y;
  out.m[10] = z;
  out.m[15] = 1.0f;
}

void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b) {
  Matrix44 product;
  for (int r = 0; r < 4; ++r) {
    // Widening row r of a to double makes the four products and their sum double, with one
    // rounding per element.
    const double a0 = a.At(r, 0), a1 = a.At(r, 1), a2 = a.At(r, 2), a3 = a.At(r, 3);
    for (int c = 0; c < 4; ++c)
      product.At(r, c) = static_cast<float>(a0 * b.At(0, c) + a1 * b.At(1, c) + a2 * b.At(2, c) + a3 * b.At(3, c));
  }
  out = product;
}

bool Matrix_Inverse(Matrix44& m) {
  // The adjugate is the transposed cofactor matrix: adjugate (i, j) = cofactor (j, i).
  Matrix44 adjugate;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // All sixteen minors are taken from m before anything is written back, so the inversion can
      // be done in place.
      const float minor = Minor(m, r, c);
      // The cofactor sign is negative where r + c is odd, and storing at (c, r) does the
      // transposing.
      adjugate.At(c, r) = ((r + c) & 1) ? -minor : minor;
    }
  // Expands along row 0, reusing the cofactors now in column 0 of the adjugate. For a scaling by
  // (2, 4, 5) the first cofactor is 4 x 5 = 20 and the determinant 2 x 20 = 40, so element (0, 0)
  // of the inverse is 20 / 40 = 0.5.
  const float det = static_cast<float>(
      static_cast<double>(m.m[0]) * adjugate.At(0, 0) + static_cast<double>(m.m[1]) * adjugate.At(1, 0) +
      static_cast<double>(m.m[2]) * adjugate.At(2, 0) + static_cast<double>(m.m[3]) * adjugate.At(3, 0));
  // Only an exact zero is refused. A nearly singular matrix is still inverted, with very large
  // elements, and a NaN determinant passes as well.
  if (det == 0.0f) return false;
  const float inverse = static_cast<float>(1.0 / det);
  for (int i = 0; i < 16; ++i) m.m[i] = adjugate.m[i] * inverse;
  return true;
}

void Matrix_RotationX(Matrix44& out, float degrees) { PlaneRotation(out, degrees, 1, 2, -1.0f); }
// The sign is opposite to X and Z because the plane is given as (x, z), while the cyclic order of
// the axes is z, then x. RotationY (90) takes (1, 0, 0) to (0, 0, 1).
void Matrix_RotationY(Matrix44& out, float degrees) { PlaneRotation(out, degrees, 0, 2, 1.0f); }
void Matrix_RotationZ(Matrix44& out, float degrees) { PlaneRotation(out, degrees, 0, 1, -1.0f); }

void Matrix_RotationAxis(Matrix44& out, Float3& axis, float degrees) {
  Float3_Normalise(axis);
  const double theta = degrees * kMatrixDegreesToRadians;
  // Cosine, sine and 1 - c are each rounded to float before being widened again, so the products
  // below start from single-precision values. About (0, 0, 1) by 90 degrees, element (0, 1) is s x
  // z = 1, which takes (1, 0, 0) to (0, 1, 0).
  const double c = static_cast<float>(std::cos(theta));
  const double s = static_cast<float>(std::sin(theta));
  const double t = static_cast<float>(1.0 - c);
  const double x = axis.x, y = axis.y, z = axis.z;
  auto f = [](double v) { return static_cast<float>(v); };
  Zero(out);
  out.At(0, 0) = f(c + t * x * x);
  out.At(0, 1) = f(t * x * y + s * z);
  out.At(0, 2) = f(t * x * z - s * y);
  out.At(1, 0) = f(t * x * y - s * z);
  out.At(1, 1) = f(c + t * y * y);
  out.At(1, 2) = f(t * y * z + s * x);
  out.At(2, 0) = f(t * x * z + s * y);
  out.At(2, 1) = f(t * y * z - s * x);
  out.At(2, 2) = f(c + t * z * z);
  out.At(3, 3) = 1.0f;
}

void Matrix_LookAt(Matrix44& out, const Float3& from, const Float3& to, const Float3& up) {
  Float3 z{static_cast<float>(static_cast<double>(to.x) - from.x),
           static_cast<float>(static_cast<double>(to.y) - from.y),
           static_cast<float>(static_cast<double>(to.z) - from.z)};
  Float3_Normalise(z);
  Float3 u;
  Float3_NormaliseTo(up, u);
  // The right axis comes from up and the viewing direction, and y is then derived from z and x.
  // This is why up need not be perpendicular to the line of sight.
  Float3 x = Cross(u, z);
  Float3_Normalise(x);
  Float3 y = Cross(z, x);
  Float3_Normalise(y);
  Zero(out);
  // The axes fill the columns, so a row vector times this matrix gives its dot product with each
  // axis.
  out.At(0, 0) = x.x;
  out.At(0, 1) = y.x;
  out.At(0, 2) = z.x;
  out.At(1, 0) = x.y;
  out.At(1, 1) = y.y;
  out.At(1, 2) = z.y;
  out.At(2, 0) = x.z;
  out.At(2, 1) = y.z;
  out.At(2, 2) = z.z;
  // Moves the eye to the origin. From (0, 0, -10) looking at (0, 0, 0), element (3, 2) is 10, so
  // the target lies at depth 10.
  out.At(3, 0) = -Dot(from, x);
  out.At(3, 1) = -Dot(from, y);
  out.At(3, 2) = -Dot(from, z);
  out.At(3, 3) = 1.0f;
}

void Matrix_Perspective(Matrix44& out, float w, float h, float zn, float zf) {
  if (w == 0.0f || h == 0.0f || zn == zf) {
    Matrix_Identity(out);
    return;
  }
  const double n = zn, f = zf;
  Zero(out);
  out.At(0, 0) = static_cast<float>(2.0 * n / w);
  out.At(1, 1) = static_cast<float>(2.0 * n / h);
  out.At(2, 2) = static_cast<float>(f / (f - n));
  // Copies view z into w, so the later divide by w makes distant things smaller.
  out.At(2, 3) = 1.0f;
  // With zn = 1 and zf = 3 the depth terms are 1.5 and -1.5: z = 1 gives 0, and z = 3 gives 3,
  // which is 1 after dividing by w = 3.
  out.At(3, 2) = static_cast<float>(n * f / (n - f));
}

void Matrix_PerspectiveFov(Matrix44& out, float fovRadians, float aspect, float zn, float zf) {
  if (fovRadians == 0.0f || aspect == 0.0f || zn == zf) {
    Matrix_Identity(out);
    return;
  }
  // The cotangent of half the vertical angle. At 90 degrees it is about 1, and an aspect of 2 then
  // halves the x scale to 0.5.
  const double s = 1.0 / std::tan(fovRadians * 0.5);
  const double n = zn, f = zf;
  Zero(out);
  out.At(0, 0) = static_cast<float>(s / aspect);
  out.At(1, 1) = static_cast<float>(s);
  out.At(2, 2) = static_cast<float>(f / (f - n));
  out.At(2, 3) = 1.0f;
  out.At(3, 2) = static_cast<float>(-n * f / (f - n));
}

void Matrix_Ortho(Matrix44& out, float w, float h, float zn, float zf) {
  if (w == 0.0f || h == 0.0f || zn == zf) {
    Matrix_Identity(out);
    return;
  }
  const double n = zn, f = zf;
  Zero(out);
  out.At(0, 0) = static_cast<float>(2.0 / w);
  out.At(1, 1) = static_cast<float>(2.0 / h);
  out.At(2, 2) = static_cast<float>(1.0 / (f - n));
  // Here w stays 1, so depth is linear: zn = 1 and zf = 5 give z x 0.25 - 0.25, which runs from 0
  // to 1. A negative w or h is accepted and mirrors that axis.
  out.At(3, 2) = static_cast<float>(n / (n - f));
  out.At(3, 3) = 1.0f;
}

void Matrix_Build(Matrix44& out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                  float sz) {
  const double sa = static_cast<float>(std::sin(ax)), ca = static_cast<float>(std::cos(ax));
  const double sb = static_cast<float>(std::sin(ay)), cb = static_cast<float>(std::cos(ay));
  const double sc = static_cast<float>(std::sin(az)), cc = static_cast<float>(std::cos(az));
  auto f = [](double v) { return static_cast<float>(v); };
  Zero(out);
  // The turns are multiplied out in the order y, x, z. Their sense is opposite to
  // Matrix_RotationX, Y and Z: az of a quarter turn takes (1, 0, 0) to (0, 1, 0). sx, sy and sz
  // multiply whole columns, so each one scales an output coordinate of the turned point; the
  // translation in row 3 is not scaled.
  out.At(0, 0) = f((cc * cb - sa * sb * sc) * sx);
  out.At(0, 1) = f((sa * sb * cc + sc * cb) * sy);
  out.At(0, 2) = f(-sb * ca * sz);
  out.At(1, 0) = f(-sc * ca * sx);
  out.At(1, 1) = f(cc * ca * sy);
  out.At(1, 2) = f(sa * sz);
  out.At(2, 0) = f((sa * sc * cb + cc * sb) * sx);
  out.At(2, 1) = f((sc * sb - sa * cc * cb) * sy);
  out.At(2, 2) = f(cb * ca * sz);
  out.At(3, 0) = x;
  out.At(3, 1) = y;
  out.At(3, 2) = z;
  out.At(3, 3) = 1.0f;
}

Float3 Matrix_TransformPoint(const Matrix44& m, const Float3& p) {
  const double x = p.x, y = p.y, z = p.z;
  return {static_cast<float>(x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12]),
          static_cast<float>(x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13]),
          static_cast<float>(x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14])};
}

void Float3_Normalise(Float3& v) {
  // The squared length is rounded to float before the root, and the root again before the
  // division. (3, 0, 4) gives 25, then 5, and a factor of 0.2.
  const float lengthSquared = static_cast<float>(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                                 static_cast<double>(v.z) * v.z);
  const float factor = static_cast<float>(1.0 / static_cast<float>(std::sqrt(lengthSquared)));
  v.x *= factor;
  v.y *= factor;
  v.z *= factor;
}

void Float3_NormaliseTo(const Float3& v, Float3& out) {
  out = v;
  Float3_Normalise(out);
}
