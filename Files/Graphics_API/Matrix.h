#pragma once
// The renderer's 4x4 matrix and 3-vector mathematics: one row-major float layout and the
// row-vector convention for every matrix slot, view, projection, world transform and stack.
//
// A point (x, y, z) is transformed as the row (x, y, z, 1) times the matrix, so A x B applies A
// first and B second (world x view x projection takes a model point to clip space). Element
// (r, c) sits at index 4r + c; indices 12, 13, 14 hold the translation. That index order is
// also the order of the sixteen numbers of a script matrix and of what the device receives.
// The builders follow the left-handed conventions with clip depth 0..1. Every stored element is
// a 32-bit float; sums of products are formed in double and rounded when stored. Nothing here
// allocates; everything works on caller storage. Any thread (no shared state).

struct Matrix44 {
  float m[16];

  float& At(int row, int column) { return m[4 * row + column]; }
  float At(int row, int column) const { return m[4 * row + column]; }
};
static_assert(sizeof(Matrix44) == 64, "sixteen floats, as scripts and the device see them");

struct Float3 {
  float x, y, z;
};

// Degrees to radians as the builders convert: pi / 180 rounded to single precision, held in
// double precision.
constexpr double kMatrixDegreesToRadians = 0.01745329238474369;

void Matrix_Identity(Matrix44& out);
void Matrix_Translation(Matrix44& out, float x, float y, float z);
void Matrix_Scaling(Matrix44& out, float x, float y, float z);

// out = a x b. out may be a or b: the product is formed aside and then stored.
void Matrix_Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);

// Inverts m in place through its adjugate; false and m unchanged when the determinant is
// exactly 0.
bool Matrix_Inverse(Matrix44& m);

// Turns about one axis by degrees. Under the row-vector convention they turn a point by -angle
// in the right-handed sense: RotationZ (90) takes (1, 0, 0) to (0, -1, 0).
void Matrix_RotationX(Matrix44& out, float degrees);
void Matrix_RotationY(Matrix44& out, float degrees);
void Matrix_RotationZ(Matrix44& out, float degrees);
// Turns by +degrees about axis, so RotationAxis ((1, 0, 0), -a) equals RotationX (a). The axis
// is normalised in place (callers pass a scratch copy); a zero axis gives non-finite elements.
void Matrix_RotationAxis(Matrix44& out, Float3& axis, float degrees);

// Left-handed view matrix looking from `from` to `to` with `up` roughly upwards. from = to, or
// up along the line of sight, gives non-finite elements (nothing is tested).
void Matrix_LookAt(Matrix44& out, const Float3& from, const Float3& to, const Float3& up);

// Projections. Each gives the identity instead when its first argument is 0, its second is 0,
// or zn equals zf (NaN passes these tests).
void Matrix_Perspective(Matrix44& out, float w, float h, float zn, float zf);
void Matrix_PerspectiveFov(Matrix44& out, float fovRadians, float aspect, float zn, float zf);
void Matrix_Ortho(Matrix44& out, float w, float h, float zn, float zf);

// Scale, then the three turns (radians), then the translation, in one matrix.
void Matrix_Build(Matrix44& out, float x, float y, float z, float ax, float ay, float az, float sx, float sy, float sz);

// The point times m without the divide by w.
Float3 Matrix_TransformPoint(const Matrix44& m, const Float3& p);

// v times float(1 / sqrt(x^2 + y^2 + z^2)); a zero vector becomes non-finite.
void Float3_Normalise(Float3& v);
// out = v normalised; v is unchanged.
void Float3_NormaliseTo(const Float3& v, Float3& out);
