#include "nuv_parser/cursor/parser_impl.h"
