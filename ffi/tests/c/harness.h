/* A tiny check library for the plain C programs that drive the core's flat interface. */
#ifndef CORVANE_C_HARNESS_H
#define CORVANE_C_HARNESS_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Counters shared by every check in one program; being static, each program that includes the
   header gets its own pair, which harness_finish reads at the end. */
static int harness_passed = 0;
static int harness_failed = 0;

/* The do-while(0) wrapper lets the macro stand as one statement after an unbraced if. A failure
   prints the file, line and condition text to standard error and counting goes on. */
#define CHECK(cond)                                                          \
  do {                                                                       \
    if (cond) {                                                              \
      ++harness_passed;                                                      \
    } else {                                                                 \
      ++harness_failed;                                                      \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                        \
  } while (0)

/* Each argument is evaluated once into a double. The check passes when the absolute difference is
   at most the tolerance: 0.1004 against 0.1 with tolerance 0.001 passes. A NaN result always
   fails, because the comparison is false. */
#define CHECK_NEAR(actual, expected, tolerance)                                    \
  do {                                                                             \
    double harness_a_ = (double)(actual), harness_e_ = (double)(expected);          \
    if (fabs(harness_a_ - harness_e_) <= (tolerance)) {                            \
      ++harness_passed;                                                            \
    } else {                                                                       \
      ++harness_failed;                                                            \
      fprintf(stderr, "%s:%d: %s = %.9g, expected %.9g\n", __FILE__, __LINE__,      \
              #actual, harness_a_, harness_e_);                                    \
    }                                                                              \
  } while (0)

/* A NULL actual counts as a failure and prints as "(null)", so strcmp never receives it; the
   expected string must not be NULL. */
#define CHECK_STR(actual, expected)                                                  \
  do {                                                                               \
    const char* harness_s_ = (actual);                                               \
    if (harness_s_ != NULL && strcmp(harness_s_, (expected)) == 0) {                 \
      ++harness_passed;                                                              \
    } else {                                                                         \
      ++harness_failed;                                                              \
      fprintf(stderr, "%s:%d: %s = \"%s\", expected \"%s\"\n", __FILE__, __LINE__,    \
              #actual, harness_s_ ? harness_s_ : "(null)", (expected));             \
    }                                                                                \
  } while (0)

/* Prints the closing line and returns the process exit code. */
static int harness_finish(const char* name) {
  /* Goes to standard output, so a program that redirected it must restore it first for this line
     to reach the terminal. */
  printf("%s: %d passed, %d failed\n", name, harness_passed, harness_failed);
  /* One failed check makes the exit code 1. */
  return harness_failed == 0 ? 0 : 1;
}

#endif
