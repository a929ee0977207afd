// Updates: the feed check, the choice, the download, its verification and the install prompt.
#pragma once

#include "update/check.h"
#include "update/feed.h"
#include "update/install.h"
#include "update/notes.h"
#include "update/settings.h"
