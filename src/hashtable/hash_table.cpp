#include "hashtable/hash_table.h"
