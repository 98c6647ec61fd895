// A script header with only allowed includes.
#pragma once

#include "platform/console.h"
#include "script/script.h"
