// The screen shader's vertex stage: the engine's attributes and its matrices (the fifth is
// world x view x projection), the colour and texture coordinates passed on.
in vec3 oz_Position;
in vec4 oz_Colour;
in vec2 oz_TexCoord;
uniform mat4 oz_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = oz_Matrices[4] * vec4(oz_Position, 1.0);
  v_colour = oz_Colour;
  v_uv = oz_TexCoord;
}
