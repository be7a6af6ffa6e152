/* A short tour of Corvalis scripts.

   A script is cut into statements at every line that holds the delimiter,
   GO by default (case does not matter). Block comments like this one are
   removed first, so a GO inside a comment splits nothing.
   Line comments are not special: a GO after two dashes still splits, so
   keep notes in block comments. */

CREATE TABLE IF NOT EXISTS customers (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    city    TEXT
)
GO

/* Several rows in one statement; the semicolon is just text here. */
INSERT OR REPLACE INTO customers (id, name, city) VALUES
    (1, 'Ada', 'London'),
    (2, 'Grace', 'Arlington'),
    (3, 'Linus', 'Helsinki');
GO

CREATE TABLE IF NOT EXISTS audit (
    customer_id INTEGER,
    note        TEXT
)
go

/* A trigger body holds semicolons of its own, which is why the script is
   split at GO and not at ";". With the "postfix" option the GO stays at the
   end of each statement's text, for databases that want to see it. */
CREATE TRIGGER IF NOT EXISTS customers_renamed
AFTER UPDATE OF name ON customers
BEGIN
    INSERT INTO audit (customer_id, note)
    VALUES (new.id, 'renamed from ' || old.name);
    INSERT INTO audit (customer_id, note)
    VALUES (new.id, 'renamed to ' || new.name);
END
GO

UPDATE customers SET name = 'Ada Lovelace' WHERE id = 1
GO

/* A query returns rows: they show in the grid (or as a table from
   cvls-run). This one reads the sample database's orders. */
SELECT c.city, COUNT(DISTINCT o.id) AS orders, SUM(i.quantity * p.price) AS revenue
FROM customers c
JOIN orders o ON o.customer_id = c.id
JOIN order_items i ON i.order_id = o.id
JOIN products p ON p.id = i.product_id
GROUP BY c.city
ORDER BY revenue DESC
GO

/* A statement that fails: the table does not exist. The run asks what to do
   (cvls-run answers with its --on-error option); the database's message
   is kept with the statement. */
SELECT * FROM no_such_table
GO

SELECT id, name, city FROM customers WHERE id <= 3 ORDER BY id
GO
