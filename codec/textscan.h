#pragma once

// Scans over received text, which every received character passes through: on x86-64 they
// look at eight UTF-16 units per step.

// The first unit in [p, end) that equals a, b or c, or end.
const char16_t *findFirstOf(const char16_t *p, const char16_t *end, char16_t a, char16_t b,
                            char16_t c);
