// The release check's fetch of the versions document.
#pragma once
