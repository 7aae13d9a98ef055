/*
 * Splits the format numbers without gap or overlap: 2 and up take the plain UTF-8 row, 1 and below
 * the first format's.
 */
#include "platform/serializer/FormatRules.h"

#include <climits>

#include "platform/serializer/FirstFormat.h"

namespace Transporter {

const FormatRules kFormats[2] = {
    {2, INT_MAX, "UTF-8", nullptr, 0},
    {INT_MIN, 1, FirstFormat::kEncoding, &FirstFormat::iMapEncoding,
     kTextsAsStored | kValuesFromTag | kByteOrderMarkPassed | kFirstRunOfText | kDeclaredEntitiesKept |
         kDeepContentPassed | kEndsAtTreeEnd},
};

}  // namespace Transporter
