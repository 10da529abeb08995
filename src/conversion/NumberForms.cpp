#include "NumberForms.h"
