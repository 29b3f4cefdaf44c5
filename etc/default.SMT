[Header]
Format=SMU
ver=3
appl=TARVK32
UIP=1
status=0

[Title]
Title=''
Date=-
Description=0

[Model]
Model=0
CE=1
CTC=1

[Components]
CompOrder=3
Comp=0
