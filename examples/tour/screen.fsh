// The screen shader's fragment stage: an old green monitor. Each pixel's brightness in green,
// and every other row of the window at half brightness, as scan lines.
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D oz_BaseTexture;
out vec4 o_colour;
void main() {
  vec4 texel = texture(oz_BaseTexture, v_uv) * v_colour;
  float brightness = dot(texel.rgb, vec3(0.30, 0.59, 0.11));
  float line = mod(floor(gl_FragCoord.y), 2.0) < 1.0 ? 0.5 : 1.0;
  o_colour = vec4(vec3(0.25, 1.0, 0.45) * (0.15 + 0.85 * brightness) * line, texel.a);
}
