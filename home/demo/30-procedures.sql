-- Stored procedures of the demo account, for "spblk=" calls and procedure forms.
-- Procedure bodies are SQL statements separated by ';' with the arguments as :NAME
-- parameters; a TABLE OF argument arrives as a JSON array text (read it with json_each).

-- Departments chosen for a report run.
CREATE TABLE SEL_DEPT (
  DEPTNO NUMBER(2) NOT NULL,
  CONSTRAINT PK_SEL_DEPT PRIMARY KEY (DEPTNO),
  CONSTRAINT FK_SEL_DEPT FOREIGN KEY (DEPTNO) REFERENCES DEPT (DEPTNO)
);

-- Replaces the selection with the given department numbers.
CREATE OR REPLACE PROCEDURE REPORT_PKG.FILL_SEL_DEPT (P_DEPTS IN TABLE OF NUMBER(2)) AS
  DELETE FROM SEL_DEPT;
  INSERT INTO SEL_DEPT (DEPTNO) SELECT DISTINCT value FROM json_each(:P_DEPTS) WHERE value IS NOT NULL
/

-- Raises the salaries of one department by a percentage (at most 50).
CREATE OR REPLACE PROCEDURE RAISE_SAL (P_DEPTNO IN NUMBER(2), P_PCT IN NUMBER(5,2)) AS
  SELECT RAISE_APPLICATION_ERROR(-20001, 'raise must be between 0 and 50 percent')
   WHERE :P_PCT IS NULL OR :P_PCT < 0 OR :P_PCT > 50;
  UPDATE EMP SET SAL = ROUND(SAL * (1 + :P_PCT / 100), 2) WHERE DEPTNO = :P_DEPTNO
/
