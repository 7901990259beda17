// The macros that expand the `(args)` column of a diagnostic row (see
// placeholder.h): each table pastes its own prefix before every value kind,
// so `(TEXT(a), NUM(b))` with the prefix `P_` becomes `P_TEXT(a), P_NUM(b)`.
#pragma once

#define NUV_ROW_UNPAREN(...) __VA_ARGS__
// `prefix` pasted before each of up to four values.
#define NUV_ROW_EACH_1(prefix, a) prefix##a
#define NUV_ROW_EACH_2(prefix, a, b) prefix##a, prefix##b
#define NUV_ROW_EACH_3(prefix, a, b, c) prefix##a, prefix##b, prefix##c
#define NUV_ROW_EACH_4(prefix, a, b, c, d) prefix##a, prefix##b, prefix##c, prefix##d
#define NUV_ROW_EACH_PICK(_1, _2, _3, _4, chosen, ...) chosen
#define NUV_ROW_EACH(prefix, ...)                                                           \
  __VA_OPT__(NUV_ROW_EACH_PICK(__VA_ARGS__, NUV_ROW_EACH_4, NUV_ROW_EACH_3, NUV_ROW_EACH_2, \
                               NUV_ROW_EACH_1, )(prefix, __VA_ARGS__))
// The same over a parenthesized list, `()` giving nothing. The list is
// unwrapped one call early so that an empty one is seen as empty.
#define NUV_ROW_EACH_OF(prefix, list) NUV_ROW_EACH_OF_(prefix, NUV_ROW_UNPAREN list)
#define NUV_ROW_EACH_OF_(prefix, ...) NUV_ROW_EACH(prefix, __VA_ARGS__)
