// Every header the kernel headers need (kernels.h), read by the kernel units
// before anything of theirs: whatever these define is then plain code, the
// same in both kernels and in the rest of the library, however the unit
// that reads them goes on.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/containers.h"
#include "json/gbk_offsets.h"
#include "json/json_document.h"
#include "json/kernels.h"
#include "json/key_interner.h"
#include "json/member_table.h"
#include "json/node.h"
#include "json/output_buffer.h"
#include "json/packed_number.h"
#include "json/parser.h"
#include "json/serializer.h"
#include "json/text.h"
#include "json/tokens.h"
#include "platform/codepage.h"
