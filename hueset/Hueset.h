/* The colour-book library: named colours of the printing trade (the four
 * process inks and the spot-colour books) resolved to CMYK, and a sampled
 * CMYK-to-RGB conversion.
 *
 * A plain C interface, so the library can be bound by any program at load
 * time. All data is constant; every function is safe to call from any thread.
 */
#ifndef HUESET_HUESET_H
#define HUESET_HUESET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HUESET_API __attribute__((visibility("default")))

/* One colour. Ink amounts run 0..65535 for 0..100 %; a book's whole
 * percentage p is stored as the nearest value to p * 65535 / 100. */
typedef struct ColorTableElement {
  uint16_t cyan;
  uint16_t magenta;
  uint16_t yellow;
  uint16_t black;
  const char* name; /* within its book: "Cyan", "185", "Warm Red", "1-a1" */
} ColorTableElement;

/* One book. namePairs is a packed list of NUL-terminated (prefix, suffix)
 * texts ended by an empty prefix; elements are in the book's natural order. */
typedef struct ColorTable {
  const char* title;
  const char* namePairs;
  const ColorTableElement* elements;
  int32_t count;
} ColorTable;

/* The books in search order, followed by their number. */
typedef struct ColorTableList {
  const ColorTable* tables[8];
  int32_t count;
} ColorTableList;

HUESET_API extern const ColorTableList COLOR_AllColorTable;

/* The number of books (8). */
HUESET_API int COLOR_NumOfColorTables(void);

/* Resolves a colour name such as "PANTONE 185 C" or "Cyan". Returns 0..3 for
 * a process ink (cyan, magenta, yellow, black), 4 for a book colour, -1 when
 * no book knows the name (or name is null). On a match, each non-null output
 * receives the book index, the position (count - index within the book) and
 * the element; on -1 the outputs are left as they were. */
HUESET_API int COLOR_FindColorElement(const char* name, int* tableIndex, int* position,
                                      const ColorTableElement** element);

/* As COLOR_FindColorElement, giving the ink amounts as 0.0..1.0. */
HUESET_API int COLOR_GetColorCMYK(const char* name, double* cyan, double* magenta,
                                  double* yellow, double* black);

/* 1 when the name resolves to one of the four process inks, else 0. */
HUESET_API int COLOR_IsProcessColor(const char* name);

/* Converts count pixels of four bytes (C, M, Y, K; 0 = no ink) into count
 * pixels of three bytes (R, G, B). rgb may be the cmyk buffer itself (each
 * pixel is read before its output is written, and the output never runs
 * ahead of the input); other overlaps are not allowed. */
HUESET_API void COLOR_cmyk2rgb(const unsigned char* cmyk, unsigned char* rgb, int count);

#ifdef __cplusplus
}
#endif

#endif
