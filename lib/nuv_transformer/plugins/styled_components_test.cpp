#include "nuv_transformer/plugins/styled_components.h"
