// The DFU workflow: versions document, firmware download, dfu-util.
#pragma once
