#pragma once

// The whole window kit, for the source file of a panel. A header needs only Forward.h.
#include "platform/ui/Button.h"
#include "platform/ui/Choices.h"
#include "platform/ui/Drawing.h"
#include "platform/ui/Fields.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Symbols.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
