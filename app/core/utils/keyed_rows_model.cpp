#include "keyed_rows_model.h"
