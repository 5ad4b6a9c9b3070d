<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AlarmLogForm</name>
    <message>
        <source>Alarm log</source>
        <translation>Alarmprotokoll</translation>
    </message>
    <message>
        <source>No alarm so far</source>
        <translation>Bisher kein Alarm</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>AlarmSettingsForm</name>
    <message>
        <source>More alarm settings</source>
        <translation>Weitere Alarmeinstellungen</translation>
    </message>
    <message>
        <source>Alarm delay (s, 0: at once)</source>
        <translation>Alarmverzögerung (s, 0: sofort)</translation>
    </message>
    <message>
        <source>Re-arm below limit (°C, empty: never)</source>
        <translation>Wieder scharf unter der Grenze (°C, leer: nie)</translation>
    </message>
    <message>
        <source>Chassis fan minimum (rpm, 0: off)</source>
        <translation>Mindestdrehzahl Gehäuselüfter (U/min, 0: aus)</translation>
    </message>
    <message>
        <source>CPU fan minimum (rpm, 0: off)</source>
        <translation>Mindestdrehzahl CPU-Lüfter (U/min, 0: aus)</translation>
    </message>
    <message>
        <source>Power fan minimum (rpm, 0: off)</source>
        <translation>Mindestdrehzahl Netzteillüfter (U/min, 0: aus)</translation>
    </message>
    <message>
        <source>Supply tolerance (%, 0: off)</source>
        <translation>Spannungstoleranz (%, 0: aus)</translation>
    </message>
    <message>
        <source>Show alarms as</source>
        <translation>Alarme anzeigen als</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Meldungsfenster</translation>
    </message>
    <message>
        <source>Desktop notification</source>
        <translation>Desktop-Benachrichtigung</translation>
    </message>
    <message>
        <source>Alarm command (program and arguments, no shell)</source>
        <translation>Alarmbefehl (Programm und Argumente, keine Shell)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>AlarmWindows</name>
    <message>
        <source>%1 must be a whole number from %2 to %3.</source>
        <translation>%1 muss eine ganze Zahl von %2 bis %3 sein.</translation>
    </message>
    <message>
        <source>The alarm delay</source>
        <translation>Die Alarmverzögerung</translation>
    </message>
    <message>
        <source>The re-arming distance</source>
        <translation>Der Abstand zum erneuten Scharfschalten</translation>
    </message>
    <message>
        <source>The chassis fan minimum</source>
        <translation>Die Mindestdrehzahl des Gehäuselüfters</translation>
    </message>
    <message>
        <source>The CPU fan minimum</source>
        <translation>Die Mindestdrehzahl des CPU-Lüfters</translation>
    </message>
    <message>
        <source>The power fan minimum</source>
        <translation>Die Mindestdrehzahl des Netzteillüfters</translation>
    </message>
    <message>
        <source>The supply tolerance</source>
        <translation>Die Spannungstoleranz</translation>
    </message>
    <message>
        <source>The alarm command is longer than %1 characters.</source>
        <translation>Der Alarmbefehl ist länger als %1 Zeichen.</translation>
    </message>
    <message>
        <source>The alarm command names no program or has a quote that is not closed.</source>
        <translation>Der Alarmbefehl nennt kein Programm oder enthält ein nicht geschlossenes Anführungszeichen.</translation>
    </message>
    <message>
        <source>Alarm &amp;log</source>
        <translation>Alarm&amp;protokoll</translation>
    </message>
    <message>
        <source>More &amp;alarm settings</source>
        <translation>Weitere &amp;Alarmeinstellungen</translation>
    </message>
    <message>
        <source>&amp;History…</source>
        <translation>&amp;Verlauf…</translation>
    </message>
    <message>
        <source>&amp;Reset lowest/highest</source>
        <translation>Tiefst-/Höchstwerte &amp;zurücksetzen</translation>
    </message>
    <message>
        <source>Se&amp;nsors…</source>
        <translation>Se&amp;nsoren…</translation>
    </message>
</context>
<context>
    <name>Alarms</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>%1 (limit %2)</source>
        <translation>%1 (Grenze %2)</translation>
    </message>
    <message>
        <source>Your CPU temperature is out of range !!!</source>
        <translation>Die CPU-Temperatur liegt außerhalb des zulässigen Bereichs!</translation>
    </message>
    <message>
        <source>Your MB temperature is out of range !!!</source>
        <translation>Die Mainboard-Temperatur liegt außerhalb des zulässigen Bereichs!</translation>
    </message>
    <message>
        <source>%1 on %2 has reached its limit: %3 (limit %4) !!!</source>
        <translation>%1 auf %2 hat seine Grenze erreicht: %3 (Grenze %4)!</translation>
    </message>
    <message>
        <source>%1 on %2 is under its limit: %3 (limit %4) !!!</source>
        <translation>%1 auf %2 liegt unter seiner Grenze: %3 (Grenze %4)!</translation>
    </message>
    <message>
        <source>%1 on %2 has reached its critical value: %3 (critical %4) !!!</source>
        <translation>%1 auf %2 hat seinen kritischen Wert erreicht: %3 (kritisch %4)!</translation>
    </message>
    <message>
        <source>%1 on %2 is flagged by its chip: %3 !!!</source>
        <translation>%1 auf %2 wird von seinem Chip als Alarm gemeldet: %3!</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>VARNO Monitor</source>
        <translation>VARNO-Monitor</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>MB :</source>
        <translation>MB :</translation>
    </message>
    <message>
        <source>CPU :</source>
        <translation>CPU :</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Mainboard temperature</source>
        <translation>Mainboard-Temperatur</translation>
    </message>
    <message>
        <source>CPU temperature</source>
        <translation>CPU-Temperatur</translation>
    </message>
    <message>
        <source>Mini window</source>
        <translation>Minifenster</translation>
    </message>
    <message>
        <source>Chassis:</source>
        <translation>Gehäuse:</translation>
    </message>
    <message>
        <source>CPU:</source>
        <translation>CPU:</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>Netzteil:</translation>
    </message>
    <message>
        <source>Power supply fan speed</source>
        <translation>Drehzahl des Netzteillüfters</translation>
    </message>
    <message>
        <source>CPU fan speed</source>
        <translation>Drehzahl des CPU-Lüfters</translation>
    </message>
    <message>
        <source>Chassis fan speed</source>
        <translation>Drehzahl des Gehäuselüfters</translation>
    </message>
    <message>
        <source>Fan:</source>
        <translation>Lüfter:</translation>
    </message>
    <message>
        <source>Voltages:</source>
        <translation>Spannung:</translation>
    </message>
    <message>
        <source>+3.3v:</source>
        <translation>+3,3v:</translation>
    </message>
    <message>
        <source>+3.3 V supply</source>
        <translation>Versorgung +3,3 V</translation>
    </message>
    <message>
        <source>+5 V supply</source>
        <translation>Versorgung +5 V</translation>
    </message>
    <message>
        <source>+5v:</source>
        <translation>+5v:</translation>
    </message>
    <message>
        <source>+12 V supply</source>
        <translation>Versorgung +12 V</translation>
    </message>
    <message>
        <source>+12v:</source>
        <translation>+12v:</translation>
    </message>
    <message>
        <source>-12v:</source>
        <translation>-12v:</translation>
    </message>
    <message>
        <source>-12 V supply</source>
        <translation>Versorgung -12 V</translation>
    </message>
    <message>
        <source>-5v:</source>
        <translation>-5v:</translation>
    </message>
    <message>
        <source>-5 V supply</source>
        <translation>Versorgung -5 V</translation>
    </message>
    <message>
        <source>CPU core voltage</source>
        <translation>CPU-Kernspannung</translation>
    </message>
    <message>
        <source>vCore:</source>
        <translation>vCore:</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>Form2</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>CPU Temp. Adj.</source>
        <translation>CPU-Temp.-Korr.</translation>
    </message>
    <message>
        <source>CPU temperature adjustment</source>
        <translation>Korrektur der CPU-Temperatur</translation>
    </message>
    <message>
        <source>Generic Settings:</source>
        <translation>Allgemein:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Immer oben</translation>
    </message>
    <message>
        <source>Celsius/Fahrenheit</source>
        <translation>Celsius/Fahrenheit</translation>
    </message>
    <message>
        <source>Update Monitor Every</source>
        <translation>Aktualisieren alle</translation>
    </message>
    <message>
        <source>Update monitor every (msec.)</source>
        <translation>Aktualisieren alle (ms)</translation>
    </message>
    <message>
        <source>msec.</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Alarm Settings:</source>
        <translation>Alarm:</translation>
    </message>
    <message>
        <source>CPU Temp.</source>
        <translation>CPU-Temp.</translation>
    </message>
    <message>
        <source>CPU temperature alarm limit</source>
        <translation>Alarmgrenze der CPU-Temperatur</translation>
    </message>
    <message>
        <source>Mainboard temperature alarm limit</source>
        <translation>Alarmgrenze der Mainboard-Temperatur</translation>
    </message>
    <message>
        <source>MB Temp.</source>
        <translation>MB-Temp.</translation>
    </message>
    <message>
        <source>CPU alarm on</source>
        <translation>CPU-Alarm an</translation>
    </message>
    <message>
        <source>Enable/Dis.</source>
        <translation>Ein/Aus</translation>
    </message>
    <message>
        <source>Mainboard alarm on</source>
        <translation>Mainboard-Alarm an</translation>
    </message>
    <message>
        <source>Alarm Action:</source>
        <translation>Alarmaktion:</translation>
    </message>
    <message>
        <source>Play WAV / Msg Box</source>
        <translation>WAV / Meldung</translation>
    </message>
    <message>
        <source>CPU WAV:</source>
        <translation>CPU-WAV:</translation>
    </message>
    <message>
        <source>CPU alarm WAV file</source>
        <translation>WAV-Datei für den CPU-Alarm</translation>
    </message>
    <message>
        <source>Mainboard alarm WAV file</source>
        <translation>WAV-Datei für den Mainboard-Alarm</translation>
    </message>
    <message>
        <source>MB WAV:</source>
        <translation>MB-WAV:</translation>
    </message>
</context>
<context>
    <name>Form3</name>
    <message>
        <source>VARNO</source>
        <translation>VARNO</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Temperatur:</translation>
    </message>
    <message>
        <source>MB :</source>
        <translation>MB :</translation>
    </message>
    <message>
        <source>CPU :</source>
        <translation>CPU :</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Mainboard temperature</source>
        <translation>Mainboard-Temperatur</translation>
    </message>
    <message>
        <source>CPU temperature</source>
        <translation>CPU-Temperatur</translation>
    </message>
    <message>
        <source>Main window</source>
        <translation>Hauptfenster</translation>
    </message>
</context>
<context>
    <name>HistoryForm</name>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>&amp;Period:</source>
        <translation>&amp;Zeitraum:</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 Minuten</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 Stunde</translation>
    </message>
    <message>
        <source>24 hours</source>
        <translation>24 Stunden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>HistoryGraphs</name>
    <message>
        <source>%1: %2 to %3</source>
        <translation>%1: %2 bis %3</translation>
    </message>
    <message>
        <source>%1, lowest to highest since %2</source>
        <translation>%1, Tiefst- bis Höchstwert seit %2</translation>
    </message>
    <message>
        <source>Temperatures</source>
        <translation>Temperaturen</translation>
    </message>
    <message>
        <source>Fans</source>
        <translation>Lüfter</translation>
    </message>
    <message>
        <source>Voltages</source>
        <translation>Spannungen</translation>
    </message>
    <message>
        <source> (off)</source>
        <translation> (aus)</translation>
    </message>
    <message>
        <source>CPU alarm at %1</source>
        <translation>CPU-Alarm bei %1</translation>
    </message>
    <message>
        <source>Mainboard alarm at %1</source>
        <translation>Mainboard-Alarm bei %1</translation>
    </message>
    <message>
        <source>Chosen inputs in %1</source>
        <translation>Gewählte Eingänge in %1</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>The graphs cannot be shown: %1</source>
        <translation>Die Diagramme können nicht angezeigt werden: %1</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>Occurred in: %1</source>
        <translation>Aufgetreten in: %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Exception occured</source>
        <translation>Ausnahme aufgetreten</translation>
    </message>
    <message>
        <source>Exception occured: %1
Program is terminated.</source>
        <translation>Ausnahme aufgetreten: %1
Das Programm wird beendet.</translation>
    </message>
</context>
<context>
    <name>ReadingsPresenter</name>
    <message>
        <source> rpm</source>
        <translation> U/min</translation>
    </message>
    <message>
        <source> volts</source>
        <translation> Volt</translation>
    </message>
</context>
<context>
    <name>Sensors</name>
    <message>
        <source>CRIT</source>
        <translation>KRIT</translation>
    </message>
    <message>
        <source>ALARM</source>
        <translation>ALARM</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Sensor</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Niedrigster</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Höchster</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Crit</source>
        <translation>Krit</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Show as %1</source>
        <translation>Anzeigen als %1</translation>
    </message>
    <message>
        <source>&amp;Back to automatic</source>
        <translation>&amp;Zurück zu automatisch</translation>
    </message>
    <message>
        <source>Show in the &amp;panel icon</source>
        <translation>Im &amp;Leistensymbol zeigen</translation>
    </message>
    <message>
        <source>In &amp;history graph</source>
        <translation>Im &amp;Verlaufsgraphen</translation>
    </message>
</context>
<context>
    <name>SensorsForm</name>
    <message>
        <source>Sensors</source>
        <translation>Sensoren</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filter:</translation>
    </message>
    <message>
        <source>Filter sensors</source>
        <translation>Sensoren filtern</translation>
    </message>
    <message>
        <source>Type part of a name, label or kind</source>
        <translation>Teil eines Namens, einer Bezeichnung oder Art eingeben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>TEditN</name>
    <message>
        <source>This field is required</source>
        <translation>Dieses Feld ist erforderlich</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>&amp;Mini window</source>
        <translation>&amp;Minifenster</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Start at lo&amp;gin</source>
        <translation>Beim &amp;Anmelden starten</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>In the &amp;main window</source>
        <translation>Im &amp;Hauptfenster</translation>
    </message>
    <message>
        <source>In the m&amp;ini window</source>
        <translation>Im M&amp;inifenster</translation>
    </message>
    <message>
        <source>VARNO: %1</source>
        <translation>VARNO: %1</translation>
    </message>
    <message>
        <source>no reading source</source>
        <translation>keine Messquelle</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>The refresh interval must be between 0 and 32767 msec.</source>
        <translation>Das Aktualisierungsintervall muss zwischen 0 und 32767 ms liegen.</translation>
    </message>
</context>
<context>
    <name>TTrayIcon</name>
    <message>
        <source>&amp;Hide the monitor</source>
        <translation>Monitor &amp;ausblenden</translation>
    </message>
    <message>
        <source>&amp;Mini window</source>
        <translation>&amp;Minifenster</translation>
    </message>
    <message>
        <source>H&amp;istory…</source>
        <translation>&amp;Verlauf…</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>S&amp;how the monitor</source>
        <translation>Monitor &amp;einblenden</translation>
    </message>
</context>
<context>
    <name>cycletext</name>
    <message>
        <source>LM78-75 Not Detected</source>
        <translation>LM78-75 nicht erkannt</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>T/O</source>
        <translation>T/O</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Positions and keep-above are not available on this Wayland session; the panel icon keeps VARNO in sight</source>
        <translation>Fensterpositionen und „immer im Vordergrund“ sind in dieser Wayland-Sitzung nicht verfügbar; das Symbol in der Leiste hält VARNO erreichbar</translation>
    </message>
</context>
</TS>
