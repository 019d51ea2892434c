// The widgets of the main window that the Tab key visits, in the order of
// the layout as it is read.
#pragma once

#include <QStringList>

// Holds 21 object names whose position carries the meaning: each entry is the Tab stop after the
// one before it, so moving a widget in the layout means moving its name here. The three boost
// radio buttons count as separate stops, not as one group. The quadrant combo boxes go row by row,
// left before right, unlike the setup file example, where both left quadrants come before the
// right ones. As an inline variable, the list is one object shared by the files that include it.
inline const QStringList TAB_ORDER = {"lineEdit_PagesNumber",
                                      "lineEdit_RpmShiftlight",
                                      "lineEdit_TurboPressAlert",
                                      "lineEdit_HallmeterRichValue",
                                      "lineEdit_HallmeterLeanValue",
                                      "checkBox_ZeroPeakTurbo",
                                      "checkBox_BlinkShiftlight",
                                      "checkBox_FlexSensorPresent",
                                      "checkBox_BoostSensorPresent",
                                      "radioButton_Boost3barOption",
                                      "radioButton_Boost5barOption",
                                      "radioButton_BoostX300Option",
                                      "pushButton_ConfigParameters",
                                      "pushButton_PrevPage",
                                      "pushButton_NextPage",
                                      "comboBox_ExternArc",
                                      "comboBox_MainQuadrant",
                                      "comboBox_LeftSuperiorQuadrant",
                                      "comboBox_RightSuperiorQuadrant",
                                      "comboBox_LeftInferiorQuadrant",
                                      "comboBox_RightInferiorQuadrant"};
