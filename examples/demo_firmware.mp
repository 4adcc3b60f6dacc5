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
       0147  __bss_end
       0147  __heap_start

