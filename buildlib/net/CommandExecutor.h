// The update manager's executor is the tool configuration's Brenn::CommandExecutor.
#pragma once

#include "config/CommandExecutor.h"
