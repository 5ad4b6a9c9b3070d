<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AlarmLogForm</name>
    <message>
        <source>Alarm log</source>
        <translation>Journal des alarmes</translation>
    </message>
    <message>
        <source>No alarm so far</source>
        <translation>Aucune alarme pour l’instant</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>AlarmSettingsForm</name>
    <message>
        <source>More alarm settings</source>
        <translation>Autres réglages d’alarme</translation>
    </message>
    <message>
        <source>Alarm delay (s, 0: at once)</source>
        <translation>Délai d’alarme (s, 0&#xa0;: immédiat)</translation>
    </message>
    <message>
        <source>Re-arm below limit (°C, empty: never)</source>
        <translation>Réarmer sous le seuil (°C, vide&#xa0;: jamais)</translation>
    </message>
    <message>
        <source>Chassis fan minimum (rpm, 0: off)</source>
        <translation>Minimum ventilateur boîtier (tr/min, 0&#xa0;: désactivé)</translation>
    </message>
    <message>
        <source>CPU fan minimum (rpm, 0: off)</source>
        <translation>Minimum ventilateur CPU (tr/min, 0&#xa0;: désactivé)</translation>
    </message>
    <message>
        <source>Power fan minimum (rpm, 0: off)</source>
        <translation>Minimum ventilateur alimentation (tr/min, 0&#xa0;: désactivé)</translation>
    </message>
    <message>
        <source>Supply tolerance (%, 0: off)</source>
        <translation>Tolérance des tensions (%, 0&#xa0;: désactivée)</translation>
    </message>
    <message>
        <source>Show alarms as</source>
        <translation>Afficher les alarmes par</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Boîte de message</translation>
    </message>
    <message>
        <source>Desktop notification</source>
        <translation>Notification du bureau</translation>
    </message>
    <message>
        <source>Alarm command (program and arguments, no shell)</source>
        <translation>Commande d’alarme (programme et arguments, sans shell)</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>AlarmWindows</name>
    <message>
        <source>%1 must be a whole number from %2 to %3.</source>
        <translation>%1 doit être un nombre entier de %2 à %3.</translation>
    </message>
    <message>
        <source>The alarm delay</source>
        <translation>Le délai d’alarme</translation>
    </message>
    <message>
        <source>The re-arming distance</source>
        <translation>L’écart de réarmement</translation>
    </message>
    <message>
        <source>The chassis fan minimum</source>
        <translation>Le minimum du ventilateur du boîtier</translation>
    </message>
    <message>
        <source>The CPU fan minimum</source>
        <translation>Le minimum du ventilateur du processeur</translation>
    </message>
    <message>
        <source>The power fan minimum</source>
        <translation>Le minimum du ventilateur de l’alimentation</translation>
    </message>
    <message>
        <source>The supply tolerance</source>
        <translation>La tolérance des tensions</translation>
    </message>
    <message>
        <source>The alarm command is longer than %1 characters.</source>
        <translation>La commande d’alarme dépasse %1 caractères.</translation>
    </message>
    <message>
        <source>The alarm command names no program or has a quote that is not closed.</source>
        <translation>La commande d’alarme ne nomme aucun programme ou contient un guillemet non fermé.</translation>
    </message>
    <message>
        <source>Alarm &amp;log</source>
        <translation>&amp;Journal des alarmes</translation>
    </message>
    <message>
        <source>More &amp;alarm settings</source>
        <translation>&amp;Autres réglages d’alarme</translation>
    </message>
    <message>
        <source>&amp;History…</source>
        <translation>&amp;Historique…</translation>
    </message>
    <message>
        <source>&amp;Reset lowest/highest</source>
        <translation>&amp;Réinitialiser minima/maxima</translation>
    </message>
    <message>
        <source>Se&amp;nsors…</source>
        <translation>Ca&amp;pteurs…</translation>
    </message>
</context>
<context>
    <name>Alarms</name>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>%1 (limit %2)</source>
        <translation>%1 (seuil %2)</translation>
    </message>
    <message>
        <source>Your CPU temperature is out of range !!!</source>
        <translation>La température du processeur est hors limites&#xa0;!</translation>
    </message>
    <message>
        <source>Your MB temperature is out of range !!!</source>
        <translation>La température de la carte mère est hors limites&#xa0;!</translation>
    </message>
    <message>
        <source>%1 on %2 has reached its limit: %3 (limit %4) !!!</source>
        <translation>%1 sur %2 a atteint son seuil&#xa0;: %3 (seuil %4)&#xa0;!</translation>
    </message>
    <message>
        <source>%1 on %2 is under its limit: %3 (limit %4) !!!</source>
        <translation>%1 sur %2 est sous son seuil&#xa0;: %3 (seuil %4)&#xa0;!</translation>
    </message>
    <message>
        <source>%1 on %2 has reached its critical value: %3 (critical %4) !!!</source>
        <translation>%1 sur %2 a atteint sa valeur critique&#xa0;: %3 (critique %4)&#xa0;!</translation>
    </message>
    <message>
        <source>%1 on %2 is flagged by its chip: %3 !!!</source>
        <translation>%1 sur %2 est signalé en alarme par sa puce&#xa0;: %3&#xa0;!</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <source>VARNO Monitor</source>
        <translation>Moniteur VARNO</translation>
    </message>
    <message>
        <source>Temperature:</source>
        <translation>Température&#xa0;:</translation>
    </message>
    <message>
        <source>MB :</source>
        <translation>CM :</translation>
    </message>
    <message>
        <source>CPU :</source>
        <translation>CPU :</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>n/d</translation>
    </message>
    <message>
        <source>Mainboard temperature</source>
        <translation>Température de la carte mère</translation>
    </message>
    <message>
        <source>CPU temperature</source>
        <translation>Température du processeur</translation>
    </message>
    <message>
        <source>Mini window</source>
        <translation>Fenêtre réduite</translation>
    </message>
    <message>
        <source>Chassis:</source>
        <translation>Boîtier&#xa0;:</translation>
    </message>
    <message>
        <source>CPU:</source>
        <translation>CPU&#xa0;:</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>Alim.&#xa0;:</translation>
    </message>
    <message>
        <source>Power supply fan speed</source>
        <translation>Vitesse du ventilateur de l’alimentation</translation>
    </message>
    <message>
        <source>CPU fan speed</source>
        <translation>Vitesse du ventilateur du processeur</translation>
    </message>
    <message>
        <source>Chassis fan speed</source>
        <translation>Vitesse du ventilateur du boîtier</translation>
    </message>
    <message>
        <source>Fan:</source>
        <translation>Ventil.&#xa0;:</translation>
    </message>
    <message>
        <source>Voltages:</source>
        <translation>Tensions&#xa0;:</translation>
    </message>
    <message>
        <source>+3.3v:</source>
        <translation>+3,3v:</translation>
    </message>
    <message>
        <source>+3.3 V supply</source>
        <translation>Alimentation +3,3 V</translation>
    </message>
    <message>
        <source>+5 V supply</source>
        <translation>Alimentation +5 V</translation>
    </message>
    <message>
        <source>+5v:</source>
        <translation>+5v:</translation>
    </message>
    <message>
        <source>+12 V supply</source>
        <translation>Alimentation +12 V</translation>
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
        <translation>Alimentation -12 V</translation>
    </message>
    <message>
        <source>-5v:</source>
        <translation>-5v:</translation>
    </message>
    <message>
        <source>-5 V supply</source>
        <translation>Alimentation -5 V</translation>
    </message>
    <message>
        <source>CPU core voltage</source>
        <translation>Tension du cœur du processeur</translation>
    </message>
    <message>
        <source>vCore:</source>
        <translation>vCore:</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
</context>
<context>
    <name>Form2</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>CPU Temp. Adj.</source>
        <translation>Corr. temp. CPU</translation>
    </message>
    <message>
        <source>CPU temperature adjustment</source>
        <translation>Correction de la température du processeur</translation>
    </message>
    <message>
        <source>Generic Settings:</source>
        <translation>Général&#xa0;:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Premier plan</translation>
    </message>
    <message>
        <source>Celsius/Fahrenheit</source>
        <translation>Celsius/Fahrenheit</translation>
    </message>
    <message>
        <source>Update Monitor Every</source>
        <translation>Actualiser toutes les</translation>
    </message>
    <message>
        <source>Update monitor every (msec.)</source>
        <translation>Actualiser toutes les (ms)</translation>
    </message>
    <message>
        <source>msec.</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>Alarm Settings:</source>
        <translation>Alarmes&#xa0;:</translation>
    </message>
    <message>
        <source>CPU Temp.</source>
        <translation>Temp. CPU</translation>
    </message>
    <message>
        <source>CPU temperature alarm limit</source>
        <translation>Seuil d’alarme de la température du processeur</translation>
    </message>
    <message>
        <source>Mainboard temperature alarm limit</source>
        <translation>Seuil d’alarme de la température de la carte mère</translation>
    </message>
    <message>
        <source>MB Temp.</source>
        <translation>Temp. CM</translation>
    </message>
    <message>
        <source>CPU alarm on</source>
        <translation>Alarme CPU active</translation>
    </message>
    <message>
        <source>Enable/Dis.</source>
        <translation>Activer</translation>
    </message>
    <message>
        <source>Mainboard alarm on</source>
        <translation>Alarme carte mère active</translation>
    </message>
    <message>
        <source>Alarm Action:</source>
        <translation>Action&#xa0;:</translation>
    </message>
    <message>
        <source>Play WAV / Msg Box</source>
        <translation>WAV / message</translation>
    </message>
    <message>
        <source>CPU WAV:</source>
        <translation>WAV CPU&#xa0;:</translation>
    </message>
    <message>
        <source>CPU alarm WAV file</source>
        <translation>Fichier WAV de l’alarme CPU</translation>
    </message>
    <message>
        <source>Mainboard alarm WAV file</source>
        <translation>Fichier WAV de l’alarme carte mère</translation>
    </message>
    <message>
        <source>MB WAV:</source>
        <translation>WAV CM&#xa0;:</translation>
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
        <translation>Température&#xa0;:</translation>
    </message>
    <message>
        <source>MB :</source>
        <translation>CM :</translation>
    </message>
    <message>
        <source>CPU :</source>
        <translation>CPU :</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>n/d</translation>
    </message>
    <message>
        <source>Mainboard temperature</source>
        <translation>Température de la carte mère</translation>
    </message>
    <message>
        <source>CPU temperature</source>
        <translation>Température du processeur</translation>
    </message>
    <message>
        <source>Main window</source>
        <translation>Fenêtre principale</translation>
    </message>
</context>
<context>
    <name>HistoryForm</name>
    <message>
        <source>History</source>
        <translation>Historique</translation>
    </message>
    <message>
        <source>&amp;Period:</source>
        <translation>&amp;Période&#xa0;:</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Période</translation>
    </message>
    <message>
        <source>5 minutes</source>
        <translation>5 minutes</translation>
    </message>
    <message>
        <source>1 hour</source>
        <translation>1 heure</translation>
    </message>
    <message>
        <source>24 hours</source>
        <translation>24 heures</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>HistoryGraphs</name>
    <message>
        <source>%1: %2 to %3</source>
        <translation>%1&#xa0;: %2 à %3</translation>
    </message>
    <message>
        <source>%1, lowest to highest since %2</source>
        <translation>%1, du minimum au maximum depuis %2</translation>
    </message>
    <message>
        <source>Temperatures</source>
        <translation>Températures</translation>
    </message>
    <message>
        <source>Fans</source>
        <translation>Ventilateurs</translation>
    </message>
    <message>
        <source>Voltages</source>
        <translation>Tensions</translation>
    </message>
    <message>
        <source> (off)</source>
        <translation> (désactivée)</translation>
    </message>
    <message>
        <source>CPU alarm at %1</source>
        <translation>Alarme CPU à %1</translation>
    </message>
    <message>
        <source>Mainboard alarm at %1</source>
        <translation>Alarme carte mère à %1</translation>
    </message>
    <message>
        <source>Chosen inputs in %1</source>
        <translation>Entrées choisies en %1</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>The graphs cannot be shown: %1</source>
        <translation>Les graphiques ne peuvent pas être affichés&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>Occurred in: %1</source>
        <translation>Survenue dans&#xa0;: %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>Exception occured</source>
        <translation>Exception survenue</translation>
    </message>
    <message>
        <source>Exception occured: %1
Program is terminated.</source>
        <translation>Exception survenue&#xa0;: %1
Le programme est arrêté.</translation>
    </message>
</context>
<context>
    <name>ReadingsPresenter</name>
    <message>
        <source> rpm</source>
        <translation> tr/min</translation>
    </message>
    <message>
        <source> volts</source>
        <translation> volts</translation>
    </message>
</context>
<context>
    <name>Sensors</name>
    <message>
        <source>CRIT</source>
        <translation>CRIT</translation>
    </message>
    <message>
        <source>ALARM</source>
        <translation>ALARME</translation>
    </message>
    <message>
        <source>Sensor</source>
        <translation>Capteur</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Valeur</translation>
    </message>
    <message>
        <source>Lowest</source>
        <translation>Plus bas</translation>
    </message>
    <message>
        <source>Highest</source>
        <translation>Plus haut</translation>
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
        <translation>Crit</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>Show as %1</source>
        <translation>Afficher comme %1</translation>
    </message>
    <message>
        <source>&amp;Back to automatic</source>
        <translation>&amp;Retour à l’automatique</translation>
    </message>
    <message>
        <source>Show in the &amp;panel icon</source>
        <translation>Afficher dans l’&amp;icône du tableau de bord</translation>
    </message>
    <message>
        <source>In &amp;history graph</source>
        <translation>Dans le &amp;graphique d'historique</translation>
    </message>
</context>
<context>
    <name>SensorsForm</name>
    <message>
        <source>Sensors</source>
        <translation>Capteurs</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filtrer :</translation>
    </message>
    <message>
        <source>Filter sensors</source>
        <translation>Filtrer les capteurs</translation>
    </message>
    <message>
        <source>Type part of a name, label or kind</source>
        <translation>Tapez une partie d’un nom, d’un libellé ou d’un type</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>TEditN</name>
    <message>
        <source>This field is required</source>
        <translation>Ce champ est obligatoire</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Paramètres…</translation>
    </message>
    <message>
        <source>&amp;Mini window</source>
        <translation>Fenêtre &amp;réduite</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Start at lo&amp;gin</source>
        <translation>Démarrer à la &amp;connexion</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
    <message>
        <source>In the &amp;main window</source>
        <translation>Dans la fenêtre &amp;principale</translation>
    </message>
    <message>
        <source>In the m&amp;ini window</source>
        <translation>Dans la fenêtre ré&amp;duite</translation>
    </message>
    <message>
        <source>VARNO: %1</source>
        <translation>VARNO&#xa0;: %1</translation>
    </message>
    <message>
        <source>no reading source</source>
        <translation>aucune source de mesures</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>The refresh interval must be between 0 and 32767 msec.</source>
        <translation>L’intervalle d’actualisation doit être compris entre 0 et 32767 ms.</translation>
    </message>
</context>
<context>
    <name>TTrayIcon</name>
    <message>
        <source>&amp;Hide the monitor</source>
        <translation>&amp;Masquer le moniteur</translation>
    </message>
    <message>
        <source>&amp;Mini window</source>
        <translation>Fenêtre &amp;réduite</translation>
    </message>
    <message>
        <source>H&amp;istory…</source>
        <translation>&amp;Historique…</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Paramètres…</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>S&amp;how the monitor</source>
        <translation>&amp;Afficher le moniteur</translation>
    </message>
</context>
<context>
    <name>cycletext</name>
    <message>
        <source>LM78-75 Not Detected</source>
        <translation>LM78-75 non détecté</translation>
    </message>
    <message>
        <source>n/a</source>
        <translation>n/d</translation>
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
        <translation>Positions et premier plan indisponibles dans cette session Wayland&#xa0;; l’icône du tableau de bord garde VARNO à portée</translation>
    </message>
</context>
</TS>
