/* Conventions and gain laws, driven from plain C through the shared library. */
#include <corvane_ffi.h>

#include "harness.h"

static void check_vectors_and_strings(void) {
  U64Vec* empty = u64_vec_new();
  CHECK(empty != NULL);
  u64_vec_free(empty);

  U64Vec* v = u64_vec_new();
  for (uint64_t id = 1; id <= 1000; ++id) u64_vec_push(v, id);
  u64_vec_free(v);

  /* Release functions take NULL as a no-op; pushing into NULL only prints a diagnostic. */
  u64_vec_free(NULL);
  string_free(NULL);
  u64_vec_push(NULL, 7);
}

static void check_gain_laws(void) {
  struct { float db; float linear; double tol; } to_linear[] = {
      {-60.0f, 0.0f, 0.0}, {-70.0f, 0.0f, 0.0}, {-59.9f, 0.00101158f, 1e-7},
      {0.0f, 1.0f, 0.0},   {-6.0f, 0.501187f, 1e-6}, {6.0f, 1.995262f, 1e-5}};
  for (size_t i = 0; i < sizeof to_linear / sizeof to_linear[0]; ++i)
    CHECK_NEAR(gain_db_to_linear(to_linear[i].db), to_linear[i].linear, to_linear[i].tol);

  CHECK(gain_linear_to_db(0.0f) == -60.0f);
  CHECK(gain_linear_to_db(-0.0f) == -60.0f);
  CHECK(gain_linear_to_db(1.0f) == 0.0f);
  CHECK_NEAR(gain_linear_to_db(0.5f), -6.0206, 1e-4);
  CHECK_NEAR(gain_linear_to_db(0.0001f), -80.0, 1e-4);
  CHECK(isnan(gain_linear_to_db(-0.5f)));

  CHECK(gain_db_to_meter(-70.0f) == 0.0f);
  CHECK(gain_db_to_meter(-60.0f) == 0.0f);
  CHECK(gain_db_to_meter(-30.0f) == 0.5f);
  CHECK(gain_db_to_meter(0.0f) == 1.0f);
  CHECK(gain_db_to_meter(3.0f) == 1.0f);
  CHECK(isnan(gain_db_to_meter(NAN)));

  /* A clip from 10 s to 20 s with 2 s fades. */
  struct { double t; double gain; } fade[] = {
      {9.9, 0.0}, {10.0, 0.0}, {11.0, 0.5}, {15.0, 1.0}, {19.0, 0.5}, {20.0, 0.0}, {20.1, 0.0}};
  for (size_t i = 0; i < sizeof fade / sizeof fade[0]; ++i)
    CHECK_NEAR(gain_clip_fade(fade[i].t, 10.0, 20.0, 12.0, 18.0), fade[i].gain, 1e-12);
  /* A 2 s clip whose fades overlap. */
  CHECK_NEAR(gain_clip_fade(11.0, 10.0, 12.0, 12.0, 10.0), 0.5, 1e-12);
  CHECK_NEAR(gain_clip_fade(10.5, 10.0, 12.0, 12.0, 10.0), 0.25, 1e-12);
  /* No fades: the ends give 1. */
  CHECK(gain_clip_fade(10.0, 10.0, 20.0, 10.0, 20.0) == 1.0);
  CHECK(gain_clip_fade(20.0, 10.0, 20.0, 10.0, 20.0) == 1.0);
  CHECK(gain_clip_fade(NAN, 10.0, 20.0, 12.0, 18.0) == 0.0);
}

int main(void) {
  check_vectors_and_strings();
  check_gain_laws();
  return harness_finish("conventions");
}
