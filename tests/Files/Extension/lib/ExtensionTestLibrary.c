/* A small shared library for the external-call tests: plain exports of every kind of signature,
   a callback registration and a call counter. (A decorated "_name@bytes" export cannot be made
   here: the linker reads '@' in an exported name as a symbol version.) */
#include <stdio.h>
#include <string.h>

static int g_calls;
static void* g_callbacks[4];

double ext_count(void) { return g_calls; }

double ext_add(double a, double b) {
  ++g_calls;
  return a + b;
}

/* Strings and reals mixed: the length of each text plus each real. */
double ext_mixed(const char* a, double b, const char* c, double d) {
  ++g_calls;
  return (double)strlen(a ? a : "") + b + (double)strlen(c ? c : "") + d;
}

const char* ext_greet(const char* name, double n) {
  static char text[64];
  ++g_calls;
  snprintf(text, sizeof text, "%s:%g", name ? name : "(null)", n);
  return text;
}

const char* ext_null(void) {
  ++g_calls;
  return NULL;
}

double ext_sum6(double a, double b, double c, double d, double e, double f) {
  ++g_calls;
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f;
}

double ext_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                 double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
  ++g_calls;
  return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15;
}

void ext_RegisterCallbacks(void* queue, void* create, void* addReal, void* addText) {
  g_callbacks[0] = queue;
  g_callbacks[1] = create;
  g_callbacks[2] = addReal;
  g_callbacks[3] = addText;
}

/* Uses the map-making entry point handed over at registration: a map with one real pair. */
double ext_make_map(void) {
  typedef int (*CreateWithPairs)(int count, ...);
  if (!g_callbacks[1]) return -1;
  return ((CreateWithPairs)g_callbacks[1])(1, "value", 7.0, (const char*)0);
}
