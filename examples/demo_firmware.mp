Linker map of demo_firmware

Area                               Addr   Size   Decimal Bytes (Attributes)
--------------------------------   ----   ----   ------- ----- ------------
data                               0100   0047 =     71. bytes (rel,con)

      Addr  Global Symbol
      ----  --------------------------------
       0060  __data_start
       0100  __data_end
       0100  _nvrange1
       0100  __bss_start
       0110  _nvrange2
       0120  _Mode
       0121  _Flags
       0122  _Temp1
       0124  _Udc
       0126  _Pac
       0128  _EnergyTotal
       012C  _OperatingSeconds
       0130  _Adc_uw
       0138  _Buffer_uc
       013E  _Counters_ul
       0146  _Heartbeat
       0147  _Kp_Iac
       0149  _Ki_Iac
       014B  _Udc_Max
       014D  _Energy_Limit
       0151  _Pt1_Wind
       0153  _Iac_Offset
       0154  _Service_Mode
       0155  _Cosphi_Kap
       0156  _WindKl_x
       0166  _WindKl_y
       0176  _Cosphi_x
       0182  _Cosphi_y
       0188  _Derate_x
       0190  _Derate_y
       0196  _Derate_z
       01A2  __bss_end
       01A2  __heap_start

