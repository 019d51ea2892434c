// One blocking HTTPS GET over libcurl.
#pragma once
