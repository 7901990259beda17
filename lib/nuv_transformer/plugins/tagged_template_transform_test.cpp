#include "nuv_transformer/plugins/tagged_template_transform.h"
