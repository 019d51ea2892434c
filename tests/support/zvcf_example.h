// The setup file of the worked example: two pages, the form filled in by
// hand (line ends as plain line feeds).
#pragma once

inline constexpr const char* WORKED_EXAMPLE_TEXT = R"({
  "app": "ZorvexConnect",
  "version": "1.9.2",
  "pages": {
    "page_qtd": 2,
    "screens": {
      "0": {
        "ExternArc": 12,
        "MainQuadrant": 11,
        "LeftSuperiorQuadrant": 5,
        "LeftInferiorQuadrant": 15,
        "RightSuperiorQuadrant": 13,
        "RightInferiorQuadrant": null
      },
      "1": {
        "ExternArc": 20,
        "MainQuadrant": 12,
        "LeftSuperiorQuadrant": 82,
        "LeftInferiorQuadrant": 4,
        "RightSuperiorQuadrant": 92,
        "RightInferiorQuadrant": 47
      }
    }
  },
  "parameters": {
    "Turbo": {
      "Alert": 1.0,
      "ZeroPowerOn": true
    },
    "Shift": {
      "ShiftLightThrs": 6500,
      "BlinkMode": false
    },
    "Oxygen": {
      "HallmeterLeanValue": 0.45,
      "HallmeterRichValue": 0.8
    },
    "FlexSensorType": 1,
    "BoostSensorType": 2
  }
})";
