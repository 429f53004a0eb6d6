// The offset line-number gutter part on a real editor view.
#include "ui/USynGutterOffsetLineNumber.h"

#include <gtest/gtest.h>
