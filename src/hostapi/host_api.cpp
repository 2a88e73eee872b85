#include "hostapi/host_api.h"
